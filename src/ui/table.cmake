# The record-table grid: model (core), view, tip box
