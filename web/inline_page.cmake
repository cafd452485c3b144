# Writes the one-file viewer: index.html with style.css, viewer.js and the worker (the
# module's script followed by worker.js) put in place of the links to them.
#   cmake -DSOURCE_DIR=web -DMODULE=qrb-module.js -DOUTPUT=index.html -P inline_page.cmake

function(read_checked path out)
  file(READ "${path}" text)
  # Inside a script or style element the HTML parser looks for these alone.
  foreach(marker "</script" "<script" "<!--" "</style")
    string(FIND "${text}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${path} holds \"${marker}\", which cannot be inlined in the page")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE_DIR}/index.html" page)
read_checked("${SOURCE_DIR}/style.css" style)
read_checked("${SOURCE_DIR}/viewer.js" viewer)
read_checked("${SOURCE_DIR}/worker.js" worker)
read_checked("${MODULE}" module)

set(style_link [[<link rel="stylesheet" href="style.css">]])
set(viewer_link [[<script type="module" src="viewer.js"></script>]])
foreach(link style_link viewer_link)
  string(FIND "${page}" "${${link}}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html lacks ${${link}}")
  endif()
endforeach()
string(REPLACE "${style_link}" "<style>\n${style}</style>" page "${page}")
string(REPLACE "${viewer_link}"
  "<script type=\"text/plain\" id=\"worker-source\">\n${module}\n${worker}</script>\n<script type=\"module\">\n${viewer}</script>"
  page "${page}")
file(WRITE "${OUTPUT}" "${page}")
