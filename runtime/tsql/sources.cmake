list(APPEND R7M_RUNTIME_SOURCES
  tsql/types.cc
)
list(APPEND R7M_RUNTIME_SOURCES
  tsql/lexer.cc
  tsql/parser.cc
)
list(APPEND R7M_RUNTIME_SOURCES
  tsql/generator_core.cc
  tsql/sqlite_generator.cc
  tsql/values.cc
)
list(APPEND R7M_RUNTIME_SOURCES tsql/interpreter.cc)
list(APPEND R7M_RUNTIME_SOURCES tsql/postgres_generator.cc)
