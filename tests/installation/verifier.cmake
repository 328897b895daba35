# Installs the build CONSTRUCTION into the empty prefix PREFIXE and checks what lands there:
# pelkor-mcp with its documents module and the Nautilus module always; the two Dolphin plug-ins
# only when they were built against the real KF6 (KF6_REEL), in the folders under Qt's plug-in
# directory (GREFFONS_QT) where KF6 looks for them; never our stand-in for KF6; no installed file
# with a RUNPATH or RPATH; and the installed pelkor-mcp (PREFIXE/bin) finds its module there: its
# pdf-texte gives what the built one (PELKOR_MCP) gives.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIXE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${CONSTRUCTION}" --prefix "${PREFIXE}"
  RESULT_VARIABLE statut OUTPUT_QUIET)
if(NOT statut EQUAL 0)
  message(FATAL_ERROR "cmake --install: ${statut}")
endif()
file(GLOB_RECURSE installes RELATIVE "${PREFIXE}" "${PREFIXE}/*")
list(JOIN installes "\n  " liste)
message(STATUS "installed:\n  ${liste}")

set(fautes "")
function(present chemin)
  if(NOT "${chemin}" IN_LIST installes)
    set(fautes "${fautes}missing: ${chemin}\n" PARENT_SCOPE)
  endif()
endfunction()
function(absent motif)
  foreach(fichier IN LISTS installes)
    if(fichier MATCHES "${motif}")
      set(fautes "${fautes}not expected: ${fichier}\n" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

present(bin/pelkor-mcp)
present(lib/pelkor-mcp/documents.so)
set(nautilus "")
foreach(fichier IN LISTS installes)
  if(fichier MATCHES "/pelkor-nautilus\\.so$")
    set(nautilus "${fichier}")
  endif()
endforeach()
if(nautilus STREQUAL "")
  set(fautes "${fautes}missing: the Nautilus module pelkor-nautilus.so\n")
endif()
absent("libpelkor-kf6")
if(KF6_REEL)
  present(${GREFFONS_QT}/kf6/kfileitemaction/pelkor-dolphin-menu.so)
  present(${GREFFONS_QT}/kf6/overlayicon/pelkor-dolphin-pastilles.so)
else()
  absent("pelkor-dolphin")
endif()

foreach(fichier IN LISTS installes)
  execute_process(COMMAND "${READELF}" -d "${PREFIXE}/${fichier}"
    OUTPUT_VARIABLE dynamique ERROR_QUIET)
  if(dynamique MATCHES "\\((RUNPATH|RPATH)\\)[^\n]*")
    set(fautes "${fautes}${fichier}: ${CMAKE_MATCH_0}\n")
  endif()
endforeach()

# Without Landlock both give status 2; with it, 0 and the text, which the installed program
# reaches only through its module.
set(pdf "${PREFIXE}/../bonjour.pdf")
file(WRITE "${pdf}" [=[%PDF-1.4
1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj
2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj
3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 50]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>endobj
4 0 obj<</Length 37>>stream
BT /F1 12 Tf 10 20 Td (Bonjour) Tj ET
endstream endobj
5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>endobj
trailer<</Root 1 0 R>>
%%EOF
]=])
foreach(programme construit installe)
  if(programme STREQUAL "construit")
    set(chemin "${PELKOR_MCP}")
  else()
    set(chemin "${PREFIXE}/bin/pelkor-mcp")
  endif()
  # LeakSanitizer, in the sanitizer build, cannot read /proc once the mode is confined.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
    "${chemin}" pdf-texte INPUT_FILE "${pdf}"
    RESULT_VARIABLE statut_${programme} OUTPUT_VARIABLE texte_${programme})
endforeach()
if(NOT statut_installe STREQUAL statut_construit OR NOT texte_installe STREQUAL texte_construit)
  set(fautes "${fautes}installed pelkor-mcp pdf-texte: ${statut_installe} \"${texte_installe}\", "
    "built: ${statut_construit} \"${texte_construit}\"\n")
endif()

if(NOT fautes STREQUAL "")
  message(FATAL_ERROR "${fautes}")
endif()
