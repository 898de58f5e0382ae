# cmake -DIN=<UserInterface.xml> -DOUT=<Theme.xml> -P ExtractTheme.cmake
# Writes the theme (the palette element named "palette") as a document of its own.
file(READ ${IN} text)
string(FIND "${text}" "<ui:dynamic-palette name=\"palette\"" first)
string(FIND "${text}" "</ui:dynamic-palette>" last)
if(first EQUAL -1 OR last EQUAL -1 OR last LESS first)
  message(FATAL_ERROR "${IN}: no <ui:dynamic-palette name=\"palette\"> ... </ui:dynamic-palette> block")
endif()
string(LENGTH "</ui:dynamic-palette>" endLength)
math(EXPR length "${last} + ${endLength} - ${first}")
string(SUBSTRING "${text}" ${first} ${length} theme)
file(WRITE ${OUT} "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resources>\n${theme}\n</resources>\n")
