#pragma once

// Opens the dialog, saves a new data source name through it and tells what the operator saw, in codes
// that neither a crash nor a sanitizer report gives:
//   40 saved: no box, and the dialog closed
//   41 the "提示信息" box, and the dialog closed
//   42 the error box for the maker key, and the dialog stayed open with its boxes as they were
//   other codes: something else happened
// The application must exist.
int SaveThroughTheDialog();
