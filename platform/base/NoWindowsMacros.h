// Deliberately without an include guard: it is meant to be read again after windows.h.
//
// Names this program shares with the Windows API, which windows.h defines as macros: the message box
// (MessageBox, MB_OK, MB_ICONERROR, MB_ICONINFORMATION), WM_NEXTDLGCTL, and the registry's value types
// and access rights. The headers that declare them read this first, and WinApi.h reads it after
// windows.h, so that in whatever order a unit includes them the names are the program's own. Their
// values are the Windows ones, so Windows calls given them still get what they expect.
#undef MessageBox
#undef MB_OK
#undef MB_ICONERROR
#undef MB_ICONINFORMATION
#undef WM_NEXTDLGCTL
#undef REG_NONE
#undef REG_SZ
#undef REG_EXPAND_SZ
#undef REG_BINARY
#undef REG_DWORD
#undef REG_MULTI_SZ
#undef KEY_QUERY_VALUE
#undef KEY_SET_VALUE
#undef KEY_CREATE_SUB_KEY
#undef KEY_ENUMERATE_SUB_KEYS
#undef KEY_CREATE_LINK
#undef STANDARD_RIGHTS_READ
#undef KEY_READ
#undef KEY_ALL_ACCESS
