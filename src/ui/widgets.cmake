# Skin, title bar, transitions, EditBox, NoticeBox, file dialogs
