# tests of the skin, title bar, transitions, EditBox, NoticeBox, file dialogs
add_unit_test(test_edit_box SOURCES TestEditBox.cpp LIBS tavrinel_ui)
add_unit_test(test_transition SOURCES TestTransition.cpp LIBS tavrinel_ui)
add_unit_test(test_notice_box SOURCES TestNoticeBox.cpp LIBS tavrinel_ui)
add_unit_test(test_skinned_window SOURCES TestSkinnedWindow.cpp LIBS tavrinel_ui)
add_unit_test(test_file_dialogs SOURCES TestFileDialogs.cpp LIBS tavrinel_ui)
