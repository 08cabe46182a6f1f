-- A library of @TERMINALS@ terminals for the benchmarks, for psql.
create table lib_user (us_code char(6) primary key, us_name varchar(40), us_pass char(6));
create table lib_zizhu (zz_user char(6), zz_ip char(24), zz_place varchar(40));
create table ver_manage (vm_mess varchar(60));
insert into lib_user
select lpad((i - 1)::text, 6, '0'), 'Kiosk ' || i, lpad(((i::bigint * 7919) % 1000000)::text, 6, '0')
from generate_series(1, @TERMINALS@) i;
insert into lib_zizhu
select us_code, '10.' || (i / 65536 % 256) || '.' || (i / 256 % 256) || '.' || (i % 256), 'Hall'
from (select us_code, row_number() over () as i from lib_user) numbered;
analyze lib_user, lib_zizhu;
