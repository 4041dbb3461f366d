# cmake -DSAMPLE=FILE -P cmake/sample.cmake: writes the sample text that
# `make run` splits: about 300 KB of messages with CR LF line ends, each
# message starting at a "#:" line, so that both the default split between
# lines and a split at every "#:" (-n#: -w) have something to show.
if(NOT SAMPLE)
  message(FATAL_ERROR "sample.cmake: -DSAMPLE=FILE names the file to write")
endif()
string(ASCII 13 10 crlf)
set(topics "the weekly backup" "a slow disk" "the printer queue" "modem settings"
           "the new release" "a lost file")
set(text "")
foreach(number RANGE 1 1500)
  math(EXPR topic "${number} % 6")
  list(GET topics ${topic} subject)
  string(APPEND text
    "#: ${number} Re: ${subject}${crlf}"
    "From: user${topic}@example.org${crlf}"
    "${crlf}"
    "A note about ${subject}, message ${number} of the thread. It runs to a few${crlf}"
    "lines, each ended by a carriage return and a line feed, so that vorn can${crlf}"
    "cut the file between lines wherever a piece's size falls.${crlf}"
    "${crlf}")
endforeach()
file(WRITE "${SAMPLE}" "${text}")
