# Run by `cmake --install`: the folders Brivola's files go to, and the files
# whose text or target names where the program lives. Those are made here, for
# the prefix of this install (which `cmake --install --prefix` may change after
# configuring), and installed like every other file: owner-writable only,
# whatever the umask.

set(brivola_file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(brivola_dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)

function(brivola_under_prefix out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Makes each missing folder on the way to each of `folders` (relative to the
# prefix or absolute), 0755. Folders already there are left as they are.
function(brivola_make_folders folders)
  foreach(folder IN LISTS folders)
    brivola_under_prefix(folder "${folder}")
    if(folder MATCHES "[\n\r\t]")
      message(FATAL_ERROR "Brivola cannot be installed under a path with a line break or a tab: ${folder}")
    endif()
    set(path "$ENV{DESTDIR}")
    string(REPLACE "/" ";" names "${folder}")
    foreach(name IN LISTS names)
      if(name STREQUAL "")
        continue()
      endif()
      set(path "${path}/${name}")
      if(NOT IS_DIRECTORY "${path}")
        file(MAKE_DIRECTORY "${path}")
        file(CHMOD "${path}" DIRECTORY_PERMISSIONS ${brivola_dir_mode})
      endif()
    endforeach()
  endforeach()
endfunction()

# Text in XML character data.
function(brivola_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One argument of a launcher entry's Exec key, read back as it stands: quoted
# when it holds a character the key reserves, with the quoting escapes first
# and the escapes of every string value over them, and "%" doubled so it is no
# field code.
function(brivola_exec_argument out text)
  if(text MATCHES "[^-A-Za-z0-9/._+,:@=]")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "`" "\\`" text "${text}")
    string(REPLACE "$" "\\$" text "${text}")
    set(text "\"${text}\"")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "%" "%%" text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A macro: file(INSTALL) lists the file in the caller's install manifest.
macro(brivola_install_file file destination)
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${file}"
       PERMISSIONS ${brivola_file_mode} DIR_PERMISSIONS ${brivola_dir_mode})
endmacro()

# The link on the search path, the polkit action and, with `launcher`, the
# launcher entry. Reads BRIVOLA_APP_ID, BRIVOLA_BINDIR, BRIVOLA_EXEC_DIR,
# BRIVOLA_DATADIR (relative to the prefix or absolute) and
# BRIVOLA_POLKIT_ACTIONS_DIR; the templates are in `source_dir`, the files are
# made in a new folder under `staging_dir`.
function(brivola_install_generated source_dir staging_dir launcher)
  brivola_under_prefix(bin "${BRIVOLA_BINDIR}")
  brivola_under_prefix(exec_dir "${BRIVOLA_EXEC_DIR}")
  brivola_under_prefix(data "${BRIVOLA_DATADIR}")

  # A folder of this run's own, so two installs at once never install each
  # other's text.
  string(RANDOM LENGTH 12 run)
  set(staging "${staging_dir}/install-${run}")
  file(REMOVE_RECURSE "${staging}")
  file(MAKE_DIRECTORY "${staging}")

  # `brivola` on the search path: a relative link to the executable, so the
  # installed tree may be moved whole (a package's DESTDIR).
  file(RELATIVE_PATH link_target "${bin}" "${exec_dir}/brivola")
  file(CREATE_LINK "${link_target}" "${staging}/brivola" SYMBOLIC)
  brivola_install_file("${staging}/brivola" "${bin}")

  # pkexec matches exec.path, byte for byte, against the path it is asked to
  # run, and the switcher asks it to run the running executable by the path
  # the kernel gives, every link resolved. Installed in place, that path is
  # known; into a DESTDIR, the path under the prefix is the one it will have
  # where no link leads there.
  set(BRIVOLA_POLKIT_EXEC_PATH "${exec_dir}/brivola")
  if("$ENV{DESTDIR}" STREQUAL "" AND EXISTS "${BRIVOLA_POLKIT_EXEC_PATH}")
    file(REAL_PATH "${BRIVOLA_POLKIT_EXEC_PATH}" BRIVOLA_POLKIT_EXEC_PATH)
  endif()
  brivola_xml_text(BRIVOLA_POLKIT_EXEC_PATH "${BRIVOLA_POLKIT_EXEC_PATH}")
  configure_file("${source_dir}/${BRIVOLA_APP_ID}.apply.policy.in"
                 "${staging}/${BRIVOLA_APP_ID}.apply.policy" @ONLY)
  brivola_install_file("${staging}/${BRIVOLA_APP_ID}.apply.policy" "${BRIVOLA_POLKIT_ACTIONS_DIR}")

  if(launcher)
    brivola_exec_argument(BRIVOLA_DESKTOP_EXEC "${bin}/brivola")
    configure_file("${source_dir}/${BRIVOLA_APP_ID}.desktop.in"
                   "${staging}/${BRIVOLA_APP_ID}.desktop" @ONLY)
    brivola_install_file("${staging}/${BRIVOLA_APP_ID}.desktop" "${data}/applications")
  endif()

  file(REMOVE_RECURSE "${staging}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
