// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The four settings every node of the benchmark reads from "config.cfg" in its working
// directory, written by the load generator: "KEY VALUE" per line, nothing else.
struct RefNodeConfig
{
    std::string host = "127.0.0.1";
    int port = 6057;
    std::string name = "tesvar";
    std::string keyFile = "tesvar.key";
};

inline std::string simplifiedText(const std::string &s)
{
    std::string out;
    bool space = false;
    for (const char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            space = !out.empty();
        } else {
            if (space)
                out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

inline RefNodeConfig readRefNodeConfig(const char *path)
{
    RefNodeConfig cfg;
    FILE *f = std::fopen(path, "r");
    if (!f)
        return cfg;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        const std::string line = simplifiedText(buf);
        const size_t sp = line.find(' ');
        if (sp == std::string::npos)
            continue;
        const std::string key = line.substr(0, sp);
        const std::string value = line.substr(sp + 1);
        if (key == "VELM_IP")
            cfg.host = value;
        else if (key == "VELM_PORT")
            cfg.port = std::atoi(value.c_str());
        else if (key == "NAME_ON_VELM")
            cfg.name = value;
        else if (key == "KEY_ON_VELM")
            cfg.keyFile = value;
    }
    std::fclose(f);
    return cfg;
}

inline std::vector<std::string> readRefNodeKeys(const std::string &path)
{
    std::vector<std::string> keys;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return keys;
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            keys.push_back(simplifiedText(line));
            line.clear();
        } else {
            line += char(c);
        }
    }
    if (!line.empty())
        keys.push_back(simplifiedText(line));
    std::fclose(f);
    return keys;
}

// The node's part of one message line "FROM>TO CMD ...": the sender and receiver
// addresses and the command word. False when the line has no such shape.
inline bool splitAsk(const char *p, size_t n, std::string &from, std::string &to, std::string &cmd)
{
    size_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    const size_t a = i;
    while (i < n && p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n')
        ++i;
    const char *gt = static_cast<const char *>(std::memchr(p + a, '>', i - a));
    if (!gt)
        return false;
    from.assign(p + a, size_t(gt - (p + a)));
    to.assign(gt + 1, size_t(p + i - (gt + 1)));
    while (i < n && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    const size_t c = i;
    while (i < n && p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n')
        ++i;
    cmd.assign(p + c, i - c);
    return true;
}
