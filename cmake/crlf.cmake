# Copies the text file IN to OUT with every line ending CR LF, as Windows' own programs show text:
#   cmake -DIN=FILE -DOUT=FILE -P cmake/crlf.cmake
file(READ ${IN} korven_text)
string(REPLACE "\r\n" "\n" korven_text "${korven_text}")
string(REPLACE "\n" "\r\n" korven_text "${korven_text}")
file(WRITE ${OUT} "${korven_text}")
