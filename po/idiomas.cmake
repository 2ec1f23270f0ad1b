# The languages the programs speak besides English: one list, po/LINGUAS
# (gettext's own name for it), read here into QUINDREL_IDIOMAS for the
# catalogues, their test and the manual pages' installation. A language
# listed needs its catalogue, po/LANG.po, and its pages in man/LANG/; one
# that lacks either is a configure error that says what to make.
# Also runs as a script: cmake -DQUINDREL_LINGUAS=FILE -P po/idiomas.cmake.
if(NOT QUINDREL_LINGUAS)
  set(QUINDREL_LINGUAS "${CMAKE_CURRENT_LIST_DIR}/LINGUAS")
endif()
set(QUINDREL_PAGINAS quindrel-map-generator.1 quindrel-map.1 quindrel-map.5)
file(STRINGS "${QUINDREL_LINGUAS}" quindrel_lineas)
# A language added to the list is built without running cmake by hand.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUINDREL_LINGUAS}")
endif()
set(QUINDREL_IDIOMAS "")
foreach(linea IN LISTS quindrel_lineas)
  string(REGEX REPLACE "#.*" "" linea "${linea}")
  string(REGEX MATCHALL "[^ \t]+" codigos "${linea}")
  list(APPEND QUINDREL_IDIOMAS ${codigos})
endforeach()
foreach(idioma IN LISTS QUINDREL_IDIOMAS)
  if(NOT EXISTS "${CMAKE_CURRENT_LIST_DIR}/${idioma}.po")
    message(FATAL_ERROR "po/LINGUAS lists ${idioma}, but po/${idioma}.po does not exist: make it from the "
                        "template (msginit -i po/quindrel-map.pot -l ${idioma} -o po/${idioma}.po) and translate "
                        "it, or take ${idioma} out of po/LINGUAS")
  endif()
  foreach(pagina IN LISTS QUINDREL_PAGINAS)
    if(NOT EXISTS "${CMAKE_CURRENT_LIST_DIR}/../man/${idioma}/${pagina}")
      message(FATAL_ERROR "po/LINGUAS lists ${idioma}, but man/${idioma}/${pagina} does not exist: translate "
                          "man/${pagina} into it, or take ${idioma} out of po/LINGUAS")
    endif()
  endforeach()
endforeach()
