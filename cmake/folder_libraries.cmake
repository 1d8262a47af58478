# keskade_may_use(TARGET PATHS...): the sources of TARGET, one folder of
# the layout, include headers by their path from the source tree
# ("platform/files.h"), and see only PATHS, each a file or folder of the
# source tree, or FOLDER/* for the files of FOLDER without its subfolders:
# TARGET's include directory is a folder of the build tree holding a link to
# each. So a header of a folder that the layout does not let it use is not
# found, and the build fails. TARGET must link the libraries that gather the
# folders (keskade-framework, keskade) for their code alone
# ($<LINK_ONLY:...>): they give their consumers the whole source tree.
function(keskade_may_use target)
  set(view ${PROJECT_BINARY_DIR}/folder-views/${target})
  # Afresh, so that a path no longer listed is gone; the links go, not what
  # they point at.
  file(REMOVE_RECURSE ${view})
  foreach(path ${ARGN})
    if(path MATCHES "^(.*)/\\*$")
      file(GLOB entries LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
        ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}/*)
    else()
      set(entries ${path})
    endif()
    foreach(entry ${entries})
      cmake_path(GET entry PARENT_PATH parent)
      file(MAKE_DIRECTORY ${view}/${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${entry} ${view}/${entry} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
endfunction()

# What each folder may use (DESIGN.md's layout). The resource ids of
# resources/resource.h are data that every user page and the applet name.
set(KESKADE_USES_PLATFORM platform)
set(KESKADE_USES_CRYPTO crypto platform)
set(KESKADE_USES_KEYSTORE keystore crypto platform)
set(KESKADE_USES_FRAMEWORK "framework/*" platform)
# The applet meets the key store through the user pages' headers.
set(KESKADE_USES_APPLET applet users keystore "framework/*" platform resources/resource.h)
set(KESKADE_USES_USERS users applet keystore "framework/*" platform resources/resource.h)
# The scenario language meets the headless front-end's input (InputDriver).
set(KESKADE_USES_AUTOMATION automation "framework/*" framework/backends/headless/headless_backend.h platform)
# keskade_front_end_uses(VAR NAME): a front-end sees the framework's core,
# the front-ends' common part beside the folders and its own folder.
function(keskade_front_end_uses variable name)
  set(${variable} "framework/*" "framework/backends/*" framework/backends/${name} platform PARENT_SCOPE)
endfunction()
