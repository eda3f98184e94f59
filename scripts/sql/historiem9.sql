-- The older nine-column audit table, written by position.
DROP TABLE IF EXISTS historiem;
CREATE TABLE historiem (
  id INT NULL,
  modul VARCHAR(20) NOT NULL DEFAULT '',
  pc VARCHAR(5) NOT NULL DEFAULT '',
  stredisko VARCHAR(5) NOT NULL DEFAULT '',
  poznamka VARCHAR(20) NOT NULL DEFAULT '',
  datumcas DATETIME NULL,
  ipadr VARCHAR(15) NOT NULL DEFAULT '',
  computeruser VARCHAR(64) NOT NULL DEFAULT '',
  computername VARCHAR(64) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=cp1250;
