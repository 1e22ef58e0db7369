# AddressSanitizer and UndefinedBehaviorSanitizer over the whole tree; any
# report fails the run instead of printing and carrying on.
if(PLEXA_SANITIZE AND PLEXA_TSAN)
  message(FATAL_ERROR "PLEXA_SANITIZE and PLEXA_TSAN cannot be combined in one build")
endif()
if(PLEXA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# ThreadSanitizer, for the code that runs on several threads (renderer,
# Boolean engine); the libraries we link are not instrumented, so races
# inside them are not seen.
if(PLEXA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
