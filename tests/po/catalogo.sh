#!/bin/sh
# Each language's catalogue against the sources: every text they mark for
# translation is in it and translated, it holds no text they do not mark,
# and msgfmt finds nothing fuzzy, untranslated or with placeholders that
# differ from the English.
# Usage: catalogo.sh SOURCE-FOLDER "LANG..." XGETTEXT-OPTION... -- SOURCE-FILE...
set -eu
fuente=$1
idiomas=$2
shift 2
opciones=""
while [ "$1" != "--" ]; do opciones="$opciones $1"; shift; done
shift
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
cd "$fuente"
# shellcheck disable=SC2086
xgettext $opciones -o "$trabajo/fuentes.pot" "$@"
[ -n "$idiomas" ] || { echo "no language listed" >&2; exit 1; }
for idioma in $idiomas; do
  echo "$idioma:"
  msgcmp "po/$idioma.po" "$trabajo/fuentes.pot"
  msgcmp --use-untranslated "$trabajo/fuentes.pot" "po/$idioma.po"
  estadisticas=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "po/$idioma.po" 2>&1)
  echo "$estadisticas"
  case "$estadisticas" in
    *untranslated* | *fuzzy*) exit 1 ;;
  esac
done
