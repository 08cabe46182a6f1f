-- A library of @TERMINALS@ terminals for the benchmarks, for the mariadb client.
create table lib_user (us_code char(6) primary key, us_name varchar(40), us_pass char(6));
create table lib_zizhu (zz_user char(6), zz_ip char(24), zz_place varchar(40));
create table ver_manage (vm_mess varchar(60));
insert into lib_user
select lpad(seq - 1, 6, '0'), concat('Kiosk ', seq), lpad((seq * 7919) % 1000000, 6, '0') from seq_1_to_@TERMINALS@;
insert into lib_zizhu
select us_code, concat('10.', (n div 65536) % 256, '.', (n div 256) % 256, '.', n % 256), 'Hall'
from (select us_code, cast(us_code as unsigned) + 1 as n from lib_user) numbered;
