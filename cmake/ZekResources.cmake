# zek_embed_resources(<target> <table> [INCLUDE <header>] FILES <entry>...)
#
# Embeds files into <target> as the resource table <table>, rows of
# zek::CResourceReader::CResourceRow {blob, name} ended by a null row. An entry is
# "<path>" or "<path>=<name>"; the name defaults to the file name. Paths are
# relative to the calling folder. Files ending in ".xml" are compiled by zekrc
# into binary documents first; others are embedded as they are. Without INCLUDE,
# <table> must be an unqualified name and is declared by the generated source;
# with it, <header> declares the table (e.g. CApplication::Resources).
# Everything generated goes into the build folder.
function(zek_embed_resources target table)
  cmake_parse_arguments(ARG "" "INCLUDE" "FILES" ${ARGN})
  set(outDir ${CMAKE_CURRENT_BINARY_DIR}/zek_resources/${target})
  set(pairs "")
  set(deps "")
  set(index 0)
  foreach(entry IN LISTS ARG_FILES)
    if(entry MATCHES "^([^=]+)=(.+)$")
      set(path ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
    else()
      set(path ${entry})
      get_filename_component(name ${entry} NAME)
    endif()
    get_filename_component(path ${path} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path MATCHES "\\.xml$")
      # Names may be relative paths, so compiled outputs are numbered.
      set(blob ${outDir}/res${index}.bin)
      add_custom_command(OUTPUT ${blob}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${outDir}
        COMMAND zekrc ${path} ${blob}
        DEPENDS zekrc ${path}
        COMMENT "Compiling resource ${name}"
        VERBATIM)
    else()
      set(blob ${path})
    endif()
    list(APPEND pairs "${blob}=${name}")
    list(APPEND deps ${blob})
    math(EXPR index "${index} + 1")
  endforeach()

  set(source ${outDir}/EmbeddedResources.cpp)
  set(includeArgs "")
  if(ARG_INCLUDE)
    set(includeArgs --include ${ARG_INCLUDE})
  endif()
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outDir}
    COMMAND zekembed ${source} ${table} ${includeArgs} ${pairs}
    DEPENDS zekembed ${deps}
    COMMENT "Embedding resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
  # Its own unit in a unity build: arrays of data need none of the other sources' headers.
  set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
