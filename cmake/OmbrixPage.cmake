# One QML module per folder of src/Views: the folder's C++ files are a static
# library (its view models, registered by QML_ELEMENT in their own headers),
# its QML files the module's types under "qrc:/qt/qml/Ombrix/<Folder>/", and
# the module "Ombrix.<Folder>" a static plugin that registers the types when
# a view first imports it. Files dropped into the folder are found at the
# next build; the module's views are compiled at run time into the disk cache
# of the build (Platform/QmlDiskCache), not by the build.

# Pages and the shared components; ombrix_ui links every one of them.
set_property(GLOBAL PROPERTY OMBRIX_VIEW_MODULES "")

# ombrix_add_views_module(<Folder> <target> [LINKS <target>...])
function(ombrix_add_views_module folder target)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/Views/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB qml_files CONFIGURE_DEPENDS ${dir}/*.qml)
  # Each view at the top of its module's folder in the resources.
  foreach(qml_file IN LISTS qml_files)
    get_filename_component(name ${qml_file} NAME)
    set_source_files_properties(${qml_file} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
  qt_add_library(${target} STATIC ${sources})
  qt_add_qml_module(${target}
    URI Ombrix.${folder}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Ombrix/${folder}
    QML_FILES ${qml_files}
    NO_CACHEGEN
    NO_LINT)
  # The generated registration includes each header by its bare name.
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} PRIVATE ${dir})
  target_link_libraries(${target} PUBLIC ${arg_LINKS})
  # moc's step only re-runs for headers it has already seen; when the glob
  # finds a new file, drop its timestamp so that the next build scans them all.
  string(SHA1 hash "${sources}")
  if(NOT hash STREQUAL "${${target}_SOURCE_LIST_HASH_SEEN}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    set(${target}_SOURCE_LIST_HASH_SEEN "${hash}" CACHE INTERNAL "")
  endif()
  set_property(GLOBAL APPEND PROPERTY OMBRIX_VIEW_MODULES ${target} ${target}plugin)
endfunction()

# ombrix_add_page(<Page> [USES <Page>...]): the page folder Views/<Page> as
# the module "Ombrix.<Page>" (target ombrix_page_<page>), over the shared
# components and the pages whose C++ it uses.
function(ombrix_add_page page)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES")
  set(links ombrix_components)
  foreach(used IN LISTS arg_USES)
    ombrix_page_target(${used} used_target)
    list(APPEND links ${used_target})
  endforeach()
  ombrix_page_target(${page} target)
  ombrix_add_views_module(${page} ${target} LINKS ${links})
endfunction()

# ombrix_page_target(<Page> <variable>): ombrix_page_<page> (DaySummary:
# ombrix_page_day_summary).
function(ombrix_page_target page variable)
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" snake ${page})
  string(TOLOWER ${snake} snake)
  set(${variable} ombrix_page_${snake} PARENT_SCOPE)
endfunction()
