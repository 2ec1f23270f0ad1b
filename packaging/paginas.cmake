# Run by `cmake --install`. The manual pages name where the example maps are,
# which depends on the prefix of this very install (/usr/local by default,
# /usr in the package): each page is given them, compressed without a
# time stamp and installed. QUINDREL_FUENTE, QUINDREL_TRABAJO, QUINDREL_MANDIR,
# QUINDREL_DOCDIR, QUINDREL_IDIOMAS and QUINDREL_PAGINAS are set by the install
# code that runs first.
# A folder of this install's own: installs from one build may run at once.
string(SHA256 destino "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(RANDOM LENGTH 12 azar)
set(trabajo "${QUINDREL_TRABAJO}/${destino}-${azar}")
file(MAKE_DIRECTORY "${trabajo}")
# A backslash would start a roff escape.
string(REPLACE "\\" "\\e" prefijo "${CMAKE_INSTALL_PREFIX}")
set(QUINDREL_DOCS "${prefijo}/${QUINDREL_DOCDIR}")
set(QUINDREL_EJEMPLOS "${QUINDREL_DOCS}/examples")
set(QUINDREL_EXTENSION "${prefijo}/share/quindrel-map-generator/tiled")
# The English pages are in man/, each translation in man/LANG/, installed
# under share/man/LANG/ where man looks for the user's language.
foreach(idioma "" ${QUINDREL_IDIOMAS})
  foreach(pagina ${QUINDREL_PAGINAS})
    string(REGEX REPLACE ".*\\." "" seccion "${pagina}")
    set(fuente "${QUINDREL_FUENTE}/${idioma}/${pagina}")
    set(hecha "${trabajo}/${idioma}/${pagina}")
    # The pages name the places of an install under /usr/local, so that
    # they read right where they stand; this install's places replace them.
    file(READ "${fuente}" texto)
    string(REPLACE "/usr/local/share/doc/quindrel-map-generator" "${QUINDREL_DOCS}" texto "${texto}")
    string(REPLACE "/usr/local/share/quindrel-map-generator/tiled" "${QUINDREL_EXTENSION}" texto "${texto}")
    file(WRITE "${hecha}" "${texto}")
    execute_process(COMMAND gzip -9nf "${hecha}" RESULT_VARIABLE estado)
    if(NOT estado EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${hecha}")
    endif()
    file(INSTALL "${hecha}.gz"
      DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUINDREL_MANDIR}/${idioma}/man${seccion}")
  endforeach()
endforeach()
file(REMOVE_RECURSE "${trabajo}")
