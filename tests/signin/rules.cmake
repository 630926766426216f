# tests of the settings file and the registration rules
