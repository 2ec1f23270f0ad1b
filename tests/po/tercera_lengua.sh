#!/bin/sh
# A language added as a contributor adds one, in a copy of the tree: its
# code in po/LINGUAS, its catalogue made from the template with a few texts
# translated (an errno's meaning, a tile's gloss, how numbers are grouped),
# its pages. The build made before it builds the language with no cmake run
# by hand, and the command then speaks it.
# Usage: tercera_lengua.sh SOURCE-FOLDER
set -eu
fuente=$1
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
arbol=$trabajo/arbol
construccion=$trabajo/build
mkdir "$arbol"
# The tree as a checkout holds it, without its builds.
(cd "$fuente" && tar -c --exclude='./build*' --exclude=./.git --exclude=./.instalado .) | tar -x -C "$arbol"
construir() {
  cmake --build "$construccion" --target quindrel-map -j "$(nproc)" > "$trabajo/build.log" 2>&1 ||
    { tail -40 "$trabajo/build.log"; exit 1; }
}
cmake -S "$arbol" -B "$construccion" -DCMAKE_BUILD_TYPE=Release -DQUINDREL_TESTS=OFF -DQUINDREL_BENCH=OFF \
  -DQUINDREL_INSTALABLES=OFF > "$trabajo/cmake.log" 2>&1 || { cat "$trabajo/cmake.log"; exit 1; }
construir

cd "$arbol"
msginit --no-translator --locale=pt -i po/quindrel-map.pot -o po/pt.po 2> /dev/null
awk '
  /^msgid / { id = $0 }
  /^msgstr ""$/ && id == "msgid \"No such file or directory\"" { print "msgstr \"arquivo ou pasta inexistente\""; next }
  /^msgstr ""$/ && id == "msgid \"broken floor\"" { print "msgstr \"piso quebrado\""; next }
  /^msgstr ""$/ && id == "msgid \"(digit group separator)\"" { print "msgstr \".\""; next }
  /^msgstr ""$/ && id == "msgid \"(digits from which to group)\"" { print "msgstr \"4\""; next }
  { print }
' po/pt.po > po/pt.po.nuevo
mv po/pt.po.nuevo po/pt.po
mkdir man/pt
cp man/quindrel-map-generator.1 man/quindrel-map.1 man/quindrel-map.5 man/pt/
echo pt >> po/LINGUAS
construir
catalogo=$construccion/share/locale/pt/LC_MESSAGES/quindrel-map.mo
[ -f "$catalogo" ] || { echo "no catalogue for pt: $catalogo" >&2; exit 1; }

mapa=$construccion/bin/quindrel-map
cd "$trabajo"
# Whether the command, speaking pt, says `esperado` somewhere in `...`'s output.
dice() {
  esperado=$1
  shift
  salida=$(LANGUAGE=pt LANG=C.UTF-8 "$@" 2>&1 || true)
  case "$salida" in
    *"$esperado"*) ;;
    *) echo "expected «$esperado» from $*, got: $salida" >&2; exit 1 ;;
  esac
}
dice "nada.txt: cannot open: arquivo ou pasta inexistente" "$mapa" rows nada.txt
{
  echo 10000
  i=0
  while [ $i -lt 10000 ]; do echo 111111; i=$((i + 1)); done
} > alto.txt
dice "1.200.000 pixels" "$mapa" render alto.txt --scale 8 -o alto.png
mkdir repositorio
cd repositorio
git init -q
echo '*.txt merge=quindrel' > .gitattributes
printf '2\n111111\n222222\n' > nivel.txt
git add -A
git -c user.name=prueba -c user.email=prueba@example.com commit -q -m uno
printf '2\n111111\n888888\n' > nivel.txt
git -c user.name=prueba -c user.email=prueba@example.com commit -q -a -m dos
LANGUAGE=pt LANG=C.UTF-8 "$mapa" review HEAD~1 HEAD -o revision
dice "8 Baldosa rota (piso quebrado) ·" cat revision/index.md
dice '<html lang="pt">' cat revision/index.html
echo "pt: errno, tile and grouping from its catalogue"
