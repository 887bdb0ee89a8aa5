# KDE Frameworks for the KDE thumbnail plugin (tools/kde): 6, else 5 from
# 5.100 on (the first with KIO::ThumbnailCreator), and Qt's plugin folder
# (VFK_QT_PLUGIN_DIR). VFK_KDE_FRAMEWORKS is
# the major version found, empty where neither is (the plugin is then not
# built, and the build says so). The plugin is a shared module that links
# the core's static libraries, so everything is built position-independent.
option(VFK_BUILD_KDE_PLUGIN "Build the KDE thumbnail plugin where KDE Frameworks is found" ON)
set(VFK_KDE_FRAMEWORKS "")
# A sanitized plugin cannot load into KDE's unsanitized worker.
if(VFK_BUILD_KDE_PLUGIN AND NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  find_package(KF6KIO QUIET)
  if(KF6KIO_FOUND)
    set(VFK_KDE_FRAMEWORKS 6)
  else()
    find_package(KF5KIO 5.100 QUIET)
    if(KF5KIO_FOUND)
      set(VFK_KDE_FRAMEWORKS 5)
    endif()
  endif()
  if(VFK_KDE_FRAMEWORKS)
    message(STATUS "The KDE thumbnail plugin is built for KDE Frameworks ${VFK_KDE_FRAMEWORKS}")
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    # Qt's own plugin folder, as Qt reports it (KDE's worker reads no other
    # but QT_PLUGIN_PATH's): where the plugin is installed, and where
    # `vfkthumb doctor` looks for it.
    if(NOT VFK_QT_PLUGIN_DIR)
      if(VFK_KDE_FRAMEWORKS EQUAL 6)
        find_package(Qt6 REQUIRED COMPONENTS Core)
        set(plugins "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}")
      else()
        find_package(Qt5 REQUIRED COMPONENTS Core)
        get_target_property(qmake Qt5::qmake IMPORTED_LOCATION)
        execute_process(COMMAND ${qmake} -query QT_INSTALL_PLUGINS
          OUTPUT_VARIABLE plugins OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      endif()
      set(VFK_QT_PLUGIN_DIR "${plugins}" CACHE PATH "Qt's plugin folder")
    endif()
  else()
    message(STATUS "The KDE thumbnail plugin is not built: no KDE Frameworks 6 or 5.100+ (KIO)")
  endif()
endif()
