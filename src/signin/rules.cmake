# Settings file and registration rules (core)
target_sources(tavrinel_core PRIVATE
    ProfileFile.h ProfileFile.cpp
    RegistrationRules.h RegistrationRules.cpp
    Settings.h Settings.cpp)
