// Running one of the build's asset generators on a source written for the
// test: its exit status, what it said, and whether it left an output file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "child_process.h"

struct generator_result {
  int status;
  std::string said;     // standard error
  std::string source;   // the source's path, as the generator names it
  bool wrote = false;   // the output file exists
};

inline generator_result run_generator(const char* exe, const std::string& text, const std::string& name) {
  const std::string stem = testing::TempDir() + name + "_" + std::to_string(getpid());
  generator_result r{-1, {}, stem + ".txt"};
  const std::string out = stem + ".cpp";
  const std::string err = stem + ".err";
  std::ofstream(r.source, std::ios::binary) << text;
  std::remove(out.c_str());
  r.status = wait_exit(spawn({exe, r.source, out}, environment({}), "/dev/null", err), 30);
  r.said = slurp(err);
  r.wrote = std::ifstream(out).good();
  for (const std::string& f : {r.source, out, err}) std::remove(f.c_str());
  return r;
}
