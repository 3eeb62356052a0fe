#!/usr/bin/env bash
# Renders every shipped template, Czech and English, to small page images in docs/templates/,
# as a customer would get them: 120 realistic devices, a contact with a long Czech name and
# address owning a dozen of them, and one device whose dates were never set.
#   scripts/render-templates.sh [BUILD_DIR]      (default: build; needs kx and bench_generate)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$root/docs/templates
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

"$build/bin/bench_generate" "$work" 120 >/dev/null
db=$work/data/kx1.sqlite
sqlite3 "$db" <<'SQL'
insert into contacts(firm, firstname, lastname, street, city, postcode, country, phone1, email, id, vatid, note)
values ('Společenství vlastníků jednotek Nábřeží Svatopluka Čecha', 'Jaroslava', 'Dvořáková-Šťastná',
        'Nábřeží Svatopluka Čecha 1234/56', 'České Budějovice', '370 01', 'Česká republika', '+420 603 123 456',
        'jaroslava.dvorakova@svj-nabrezi.example.cz', '12345678', 'CZ12345678',
        'Klíče od kotelny a strojovny výtahu u správce domu, přístup po telefonické domluvě nejméně den předem.');
update devices set ownerid = (select max(contactid) from contacts),
                   owner = 'Společenství vlastníků jednotek Nábřeží Svatopluka Čecha'
 where devicenumber % 10 = 1;
update devices set devicename = 'Tlaková nádoba na stlačený vzduch s pojistným ventilem a manometrem',
                   evidencedate = defaultdate, saledate = defaultdate, setupdate = defaultdate,
                   warrantydate = defaultdate, nextdate = defaultdate, revisiondate = defaultdate,
                   surveydate = defaultdate
 where devicenumber = 1;
SQL

mkdir -p "$out"
for lang in cs en; do
  for t in devicecard.fr3 clientcard.fr3 reviews/inventory.fr3 reviews/duelist.fr3; do
    name=$(basename "$t" .fr3)
    rm -f "$work/$name"-*.png
    LANG=$([ "$lang" = cs ] && echo cs_CZ.UTF-8 || echo en_GB.UTF-8) \
      "$build/bin/kx" --home "$work" report "$root/resources/shipped/reports/$lang/$t" --device 1 \
      --png "$work/$name.png" >/dev/null
    # The first two pages are enough to see a page break; small, few colours.
    for page in 1 2; do
      [ -f "$work/$name-$page.png" ] || continue
      convert "$work/$name-$page.png" -resize 50% -colors 32 -strip "$out/$lang-$name-$page.png"
    done
  done
done
ls -l "$out"
