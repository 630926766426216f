# Skin, title bar, transitions, EditBox, NoticeBox, file dialogs
target_sources(tavrinel_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CommandGuard.h
    ${CMAKE_CURRENT_LIST_DIR}/EditBox.h ${CMAKE_CURRENT_LIST_DIR}/EditBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileDialogs.h ${CMAKE_CURRENT_LIST_DIR}/FileDialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NoticeBox.h ${CMAKE_CURRENT_LIST_DIR}/NoticeBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Skin.h ${CMAKE_CURRENT_LIST_DIR}/Skin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinnedWindow.h ${CMAKE_CURRENT_LIST_DIR}/SkinnedWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TitleBar.h ${CMAKE_CURRENT_LIST_DIR}/TitleBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Transition.h ${CMAKE_CURRENT_LIST_DIR}/Transition.cpp)
