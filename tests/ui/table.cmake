# tests of the record-table grid
