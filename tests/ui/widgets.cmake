# tests of the skin, title bar, transitions, EditBox, NoticeBox, file dialogs
