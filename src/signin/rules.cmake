# Settings file and registration rules (core)
