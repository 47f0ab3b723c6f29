# Every library has its own include root instead of one for the whole tree:
# <build>/include/<target>/ holds one link per directory (or header) of the
# source tree that the target owns, under the same path ("common/common.h",
# "botlib/aas/aas_world.h"), and the target publishes the root. A file thus
# sees the headers of its own library and of the libraries it links, and an
# include of a library above it does not compile.
#
#   corvane_include_root(<target> <path>...)
#
# <path> is relative to the top of the source tree. A header-only
# (INTERFACE) target publishes its root as its interface.
function(corvane_include_root target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(path ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "corvane_include_root(${target}): no ${path} in the source tree")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# corvane_see_headers(<target> <library>...): the target compiles against the
# headers of the libraries (and of everything they link) without linking
# them; for shared modules that speak the engine's records but link none of
# it.
function(corvane_see_headers target)
  foreach(lib ${ARGN})
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()
