-- A library of @TERMINALS@ terminals for the benchmarks, for the sqlite3 shell.
create table lib_user (us_code char(6) primary key, us_name varchar(40), us_pass char(6));
create table lib_zizhu (zz_user char(6), zz_ip char(24), zz_place varchar(40));
create table ver_manage (vm_mess varchar(60));
with recursive n(i) as (select 1 union all select i + 1 from n where i < @TERMINALS@)
insert into lib_user select printf('%06d', i - 1), 'Kiosk ' || i, printf('%06d', (i * 7919) % 1000000) from n;
insert into lib_zizhu
select us_code, '10.' || ((rowid / 65536) % 256) || '.' || ((rowid / 256) % 256) || '.' || (rowid % 256), 'Hall'
from lib_user;
