# Names the service worker's cache after the site's contents: run on the
# assembled site (cmake -DSITE=DIR -P stamp_cache.cmake), it writes a hash of
# every other file into sw.js's VERSION, so that a visitor's browser drops
# its old copies as soon as any file of a new build differs, and keeps them
# while none does.
file(GLOB files LIST_DIRECTORIES false "${SITE}/*")
list(SORT files)
set(all "")
foreach(f IN LISTS files)
  get_filename_component(name "${f}" NAME)
  if(NOT name STREQUAL "sw.js")
    file(SHA256 "${f}" hash)
    string(APPEND all "${name} ${hash}\n")
  endif()
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING "${version}" 0 16 version)
file(READ "${SITE}/sw.js" worker)
string(REGEX REPLACE "const VERSION = '[^']*';" "const VERSION = '${version}';" worker "${worker}")
file(WRITE "${SITE}/sw.js" "${worker}")
