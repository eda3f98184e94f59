-- Tables the watcher works on, as the dealership suite keeps them. The text
-- columns are Windows-1250, like the suite's own data.
-- The indexes serve the watcher's statements: the poll looks for
-- avizovano IS NULL every period on every workstation, and the overview and
-- the document look-ups join doklady by number and type.

CREATE TABLE oznamky (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  doklad VARCHAR(20) NOT NULL DEFAULT '',
  ztypdokladu INT NOT NULL DEFAULT 0,
  znazevm VARCHAR(40) NOT NULL DEFAULT '',
  odeslano DATETIME NULL,
  zcislopc VARCHAR(5) NOT NULL DEFAULT '',
  zstredisko VARCHAR(5) NOT NULL DEFAULT '',
  firma VARCHAR(80) NOT NULL DEFAULT '',
  ico VARCHAR(12) NOT NULL DEFAULT '',
  poznamka VARCHAR(255) NULL,
  prodealer INT NOT NULL DEFAULT 0,
  prostredisko INT NOT NULL DEFAULT 0,
  propc VARCHAR(5) NOT NULL DEFAULT '',
  avizovano DATETIME NULL,
  vzatooznamky DATETIME NULL,
  KEY oznamky_avizovano (avizovano),
  KEY oznamky_odeslano (odeslano)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250;

CREATE TABLE doklady (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  typ INT NOT NULL,
  cislodokladu VARCHAR(20) NOT NULL,
  objednavka VARCHAR(20) NULL,
  obsah LONGBLOB NULL,
  KEY doklady_cislo_typ (cislodokladu, typ)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250;

CREATE TABLE historiem (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  modul VARCHAR(20) NOT NULL DEFAULT '',
  pc VARCHAR(5) NOT NULL DEFAULT '',
  stredisko VARCHAR(5) NOT NULL DEFAULT '',
  datumcas DATETIME NULL,
  ipadr VARCHAR(15) NOT NULL DEFAULT '',
  computeruser VARCHAR(64) NOT NULL DEFAULT '',
  computername VARCHAR(64) NOT NULL DEFAULT '',
  mdatumcas DATETIME NULL,
  mverze VARCHAR(20) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=cp1250;
