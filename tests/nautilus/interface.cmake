# Which Nautilus interface a configuration picks from the pkg-config modules it finds, and where it
# then installs the module: the project is configured, not built, with a folder of .pc files ahead
# of the system's, so no real library is needed.
#   cmake -DSOURCES=<project> -DDOSSIER=<scratch folder> -DGENERATEUR=<generator> -P interface.cmake

# A .pc file as the file manager installs it, under a prefix that holds no library: only its
# include folder exists, as configuration checks.
function(ecrire_pc prefixe module version extensions)
  file(MAKE_DIRECTORY "${prefixe}/include/nautilus")
  file(WRITE "${prefixe}/pc/${module}.pc" "prefix=${prefixe}
libdir=\${prefix}/lib
includedir=\${prefix}/include
extensiondir=\${libdir}/nautilus/${extensions}

Name: ${module}
Description: Nautilus extension library
Version: ${version}
Requires: glib-2.0 gio-2.0
Libs: -L\${libdir} -lnautilus-extension
Cflags: -I\${includedir}/nautilus
")
endfunction()

function(verifier module version extensions attendu)
  set(cas "${DOSSIER}/${module}-${version}")
  file(REMOVE_RECURSE "${cas}")
  ecrire_pc("${cas}" ${module} ${version} ${extensions})
  set(ENV{PKG_CONFIG_PATH} "${cas}/pc")
  string(REPLACE "@prefixe@" "${cas}" attendu "${attendu}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCES} -B ${cas}/build -G ${GENERATEUR} -DPELKOR_TESTS=OFF
    OUTPUT_VARIABLE sortie ERROR_VARIABLE erreurs RESULT_VARIABLE statut)
  if(NOT statut EQUAL 0)
    message(FATAL_ERROR "${module} ${version}: configuration failed\n${erreurs}")
  endif()
  string(REGEX MATCH "-- Nautilus: [^\n]*" ligne "${sortie}")
  if(NOT ligne STREQUAL "-- Nautilus: ${attendu}")
    message(FATAL_ERROR "${module} ${version}: ${ligne}")
  endif()
  file(REMOVE_RECURSE "${cas}")
endfunction()

verifier(libnautilus-extension 42.6 extensions-3.0
  "interface 1 of libnautilus-extension 42.6; pelkor-nautilus installs into @prefixe@/lib/nautilus/extensions-3.0")
verifier(libnautilus-extension 3.38.2 extensions-3.0
  "interface 1 of libnautilus-extension 3.38.2; pelkor-nautilus installs into @prefixe@/lib/nautilus/extensions-3.0")
verifier(libnautilus-extension-4 43.2 extensions-4
  "no interface 1 found, building against our stand-in; pelkor-nautilus installs into lib/nautilus/extensions-3.0")
