# fish completion for quindrel-map. The command itself says what may come
# next (quindrel-map __complete), in the user's language, so this never
# goes stale.
function __quindrel_map_completar
    set -l palabras (commandline -opc) (commandline -ct)
    set -l respuesta ($palabras[1] __complete $palabras[2..-1] 2>/dev/null)
    if test "$respuesta[1]" = archivos
        __fish_complete_path (commandline -ct)
    else
        printf '%s\n' $respuesta[2..-1]
    end
end
complete -c quindrel-map -f -a '(__quindrel_map_completar)'
