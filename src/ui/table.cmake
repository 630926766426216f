# The record-table grid: model (core), view, tip box
target_sources(tavrinel_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RecordTableModel.h
    ${CMAKE_CURRENT_LIST_DIR}/RecordTableModel.cpp)
target_sources(tavrinel_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RecordTableDelegate.h
    ${CMAKE_CURRENT_LIST_DIR}/RecordTableDelegate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordTableView.h
    ${CMAKE_CURRENT_LIST_DIR}/RecordTableView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TipBox.h
    ${CMAKE_CURRENT_LIST_DIR}/TipBox.cpp)
