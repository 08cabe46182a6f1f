#pragma once

// The statement that reads the kiosk list, as the viewer runs it.
inline constexpr char kListStatement[] = "select zz_user,us_pass,zz_ip from lib_zizhu,lib_user where zz_user=us_code";
