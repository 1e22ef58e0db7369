# AddressSanitizer and UndefinedBehaviorSanitizer over the whole tree; any
# report fails the run instead of printing and carrying on.
if(PLEXA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
