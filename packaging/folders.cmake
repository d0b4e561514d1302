# Where the install puts Brivola, read by the top-level CMakeLists.txt before
# any install rule so that the folders are made first, each 0755: the folders
# that mkdir makes follow the installer's umask, and a 0700 one would keep
# users from the program, a 0777 one let them change what runs as root.
set(BRIVOLA_APP_ID com.quendaro.brivola)
set(BRIVOLA_ICON_SIZES 32 128 256)
# polkitd reads actions from this one folder, whatever the prefix, so the
# action goes there even when the program goes under /usr/local or /opt.
set(BRIVOLA_POLKIT_ACTIONS_DIR /usr/share/polkit-1/actions
    CACHE PATH "Folder from which polkitd reads the actions it knows")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(brivola_folders ${BRIVOLA_INSTALL_DIR} ${CMAKE_INSTALL_BINDIR} ${BRIVOLA_POLKIT_ACTIONS_DIR})
if(BRIVOLA_GUI)
  list(APPEND brivola_folders ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size ${BRIVOLA_ICON_SIZES})
    list(APPEND brivola_folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
install(CODE "
  include(\"${CMAKE_CURRENT_LIST_DIR}/install.cmake\")
  brivola_make_folders(\"${brivola_folders}\")")
