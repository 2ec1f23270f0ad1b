#!/bin/sh
# The Spanish catalogue against the sources: every text they mark for
# translation is in it and translated, it holds no text they do not mark, and
# msgfmt finds nothing fuzzy, untranslated or with placeholders that differ
# from the English.
# Usage: catalogo.sh SOURCE-FOLDER XGETTEXT-OPTION... -- SOURCE-FILE...
set -eu
fuente=$1
shift
opciones=""
while [ "$1" != "--" ]; do opciones="$opciones $1"; shift; done
shift
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
cd "$fuente"
# shellcheck disable=SC2086
xgettext $opciones -o "$trabajo/fuentes.pot" "$@"
msgcmp po/es.po "$trabajo/fuentes.pot"
msgcmp --use-untranslated "$trabajo/fuentes.pot" po/es.po
estadisticas=$(LC_ALL=C msgfmt --check --statistics -o /dev/null po/es.po 2>&1)
echo "$estadisticas"
case "$estadisticas" in
  *untranslated* | *fuzzy*) exit 1 ;;
esac
