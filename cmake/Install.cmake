# What `cmake --install` puts where: the programs in bin, and in the XDG data folders the
# desktop entry (which also makes the app the handler of ovra:// links), the AppStream
# metainfo and the icon. Included after every folder, so the program targets are known.
include(GNUInstallDirs)

set(linux_dir ${PROJECT_SOURCE_DIR}/src/App/linux)
install(FILES ${linux_dir}/ovra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_dir}/com.ovra.Ovra.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${linux_dir}/ovra.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The app is installed once its target is part of the build.
foreach(program IN ITEMS ovra ovra-server)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Refresh the desktop's handler cache, so ovra:// links reach the app at once. Packages (which
# install into DESTDIR) leave that to the package manager's triggers.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    find_program(update_desktop_database update-desktop-database)
    if(update_desktop_database)
      execute_process(COMMAND \${update_desktop_database} -q
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    endif()
  endif()")
