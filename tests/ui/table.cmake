# tests of the record-table grid
add_unit_test(test_record_table_model SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestRecordTableModel.cpp LIBS tavrinel_core)
add_unit_test(test_record_table_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestRecordTableView.cpp LIBS tavrinel_ui)
add_unit_test(test_tip_box SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestTipBox.cpp LIBS tavrinel_ui)
