# tests of the settings file and the registration rules
add_unit_test(test_profile_file SOURCES TestProfileFile.cpp LIBS tavrinel_core)
add_unit_test(test_registration_rules SOURCES TestRegistrationRules.cpp LIBS tavrinel_core)
add_unit_test(test_settings SOURCES TestSettings.cpp LIBS tavrinel_core)
add_unit_test(test_account_directory SOURCES TestAccountDirectory.cpp LIBS tavrinel_core)
