// One registration function per area of the Python module; module.cpp calls
// them in order.
#pragma once

void register_error_translators();
void export_graph();
void export_graph_rows();
void export_search();
void export_hyperpath();
void export_hyperpath_td();
void export_database();
void export_names();
