# SPDX-License-Identifier: MIT
# Run by `cmake --install`: writes the desktop entry for the program at its final place, then,
# when installing straight into the prefix (no DESTDIR, as a package build uses), rebuilds the
# MIME and desktop databases there so that the file types work at once.
if(IS_ABSOLUTE "${TONVEX_BINDIR}")
  set(program "${TONVEX_BINDIR}/tonvex")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${TONVEX_BINDIR}/tonvex")
endif()

# Quoted as the Desktop Entry format requires: ", `, $ and \ take a backslash inside the
# quotes, % is doubled, and the key file's own escaping doubles every backslash again.
string(REPLACE "\\" "\\\\" exec "${program}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "\$" "\\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "\"${exec}\"")

file(READ "${TONVEX_DESKTOP_TEMPLATE}" entry)
string(REPLACE "@EXEC@" "${exec}" entry "${entry}")
file(WRITE "${TONVEX_STAGING_DIR}/tonvex.desktop" "${entry}")
if(IS_ABSOLUTE "${TONVEX_DATADIR}")
  set(datadir "${TONVEX_DATADIR}")
else()
  set(datadir "${CMAKE_INSTALL_PREFIX}/${TONVEX_DATADIR}")
endif()
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
     FILES "${TONVEX_STAGING_DIR}/tonvex.desktop")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(TONVEX_UPDATE_MIME update-mime-database)
  find_program(TONVEX_UPDATE_DESKTOP update-desktop-database)
  if(TONVEX_UPDATE_MIME)
    execute_process(COMMAND "${TONVEX_UPDATE_MIME}" "${datadir}/mime")
  endif()
  if(TONVEX_UPDATE_DESKTOP)
    execute_process(COMMAND "${TONVEX_UPDATE_DESKTOP}" "${datadir}/applications")
  endif()
endif()
