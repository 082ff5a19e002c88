/*
 * Writes a fixed skills home on disk for the skills manager's pictures and then breaks one of its
 * skills. writeSkillsHome puts fourteen SKILL.md files under host folders of `home`: most skill
 * texts are written under two to four hosts, so one skill appears in several places, and one more
 * sits in a plugin cache folder whose path is recorded in a plugins JSON file. provokeSkillError
 * needs a model that has already scanned that home: it deletes one copy's folder on disk and only
 * then asks the model to remove that copy, so the removal fails and the model keeps the error.
 * Every file gets the same modification time.
 */
#include "SkillsFixture.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tolva::shots {
namespace {

namespace fs = std::filesystem;

// Every file of the skills home was last changed at the same fixed time: a skill's detail shows
// when its file was modified, and a file written by each run would show that run's time.
void writeFile(const fs::path& file, const std::string& text) {
    using namespace std::chrono_literals;
    // Creates every missing folder on the way, so the first file of a host works on an empty home,
    // and later files of the same folder find it already there.
    fs::create_directories(file.parent_path());
    {
        // The stream lives in its own block so it is closed, and its data written, before the time
        // is set below; a write that landed after last_write_time would stamp the file with the
        // current time again.
        std::ofstream out(file, std::ios::binary);
        out << text;
        // The check runs after the write, so a folder that cannot be written or a failed write
        // stops the fixture with the file's path instead of leaving a half-built home.
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
    const std::chrono::sys_seconds modified =
        std::chrono::sys_days{std::chrono::year{2025} / 11 / 30} + 15h + 40min;
    // file_clock::from_sys converts the system-clock time into the clock that last_write_time
    // expects.
    fs::last_write_time(file, std::chrono::file_clock::from_sys(modified));
}

// The skill texts differ in which front-matter fields they carry, from only a name and a
// description up to a version, an author, a repository, allowed tools and an argument hint.
const char* const kCodeReview = R"(---
name: code-review
description: Reviews the current diff for correctness, security and readability before it is merged, and reports findings by severity.
version: 1.4.0
author: acme-labs
repository: https://github.com/acme-labs/agent-skills
allowed-tools:
  - Read
  - Grep
  - Bash(git diff:*)
argument-hint: [branch or PR number]
---

# /code-review - Review the current change

Review the diff the user names (the staged changes when none is named) as a careful senior
engineer would, before anyone merges it.

## Steps

1. Run `git diff --stat` and read every changed file in full, not only the hunks.
2. Check each change for:
   - behaviour that no longer matches its callers or its tests;
   - unchecked input reaching SQL, a shell, a path or a template;
   - errors swallowed or reported as success;
   - names and comments that no longer say what the code does.
3. Run the project's tests when they are quick.

## Report

Group findings as **Blocking**, **Should fix** and **Nit**, each with `file:line`, what is wrong
and a concrete fix. Say plainly when the change looks good.
)";

const char* const kPdf = R"(---
name: pdf
description: Extracts text and tables from PDF files, fills in forms and merges or splits documents.
version: 0.9.2
allowed-tools:
  - Read
  - Bash(python3:*)
---

# PDF toolkit

Use `pdftotext -layout` for text and `camelot` for tables. Keep page numbers in every quote.
)";

const char* const kFrontendDesign = R"(---
name: frontend-design
description: Builds distinctive, accessible web interfaces with a clear visual hierarchy instead of generic templates.
---

# Frontend design

Start from the content, pick one typeface pair and a restrained palette, and check contrast.
)";

const char* const kReleaseNotes = R"(---
name: release-notes
description: Drafts release notes from the merged pull requests since the last tag.
version: 2.0.0
argument-hint: [since tag]
---

# /release-notes - Draft the notes of the next release

List the merged pull requests since the tag, group them by area and write one line each.
)";

// The only text with the `type` and `preamble-tier` fields.
const char* const kTerraform = R"(---
name: terraform-plan-review
description: Reads a terraform plan and flags resources that would be destroyed or replaced.
type: review
preamble-tier: 2
---

# Terraform plan review

Run `terraform show -json plan.out` and list every delete and replace first.
)";

// The only text with `user-invocable`.
const char* const kCommitMessage = R"(---
name: commit-message
description: Writes a conventional commit message for the staged changes.
user-invocable: true
---

# /commit-message

Summarise the staged diff in one imperative line under 72 characters, then the why.
)";

// Written only into the plugin cache, never into a host folder; its version matches the last
// folder of that cache path.
const char* const kSqlMigrations = R"(---
name: sql-migrations
description: Plans reversible database migrations and checks them against the current schema.
version: 2.3.1
---

# SQL migrations

Every migration has a down step; never drop a column in the same release that stops using it.
)";

}  // namespace

void writeSkillsHome(const fs::path& home) {
    // Joins the parts under `home`; skill(".claude/skills", "pdf", kPdf) writes
    // home/.claude/skills/pdf/SKILL.md.
    const auto skill = [&](const char* hostFolder, const char* name, const char* text) {
        writeFile(home / hostFolder / name / "SKILL.md", text);
    };
    // code-review goes into four hosts, more than any other skill; provokeSkillError later deletes
    // the copy under .cursor/skills.
    for (const char* host : {".claude/skills", ".codex/skills", ".cursor/skills", ".gemini/skills"})
        skill(host, "code-review", kCodeReview);
    for (const char* host : {".claude/skills", ".codex/skills"}) skill(host, "pdf", kPdf);
    skill(".claude/skills", "frontend-design", kFrontendDesign);
    // release-notes goes into three hosts, one of them under .config rather than directly in the
    // home.
    for (const char* host : {".claude/skills", ".codex/skills", ".config/opencode/skills"})
        skill(host, "release-notes", kReleaseNotes);
    skill(".codex/skills", "terraform-plan-review", kTerraform);
    for (const char* host : {".cursor/skills", ".config/goose/skills"})
        skill(host, "commit-message", kCommitMessage);

    // The plugin skill's folder is built from `home`, so the installPath recorded below is
    // absolute whenever `home` is.
    const fs::path plugin = home / ".claude/plugins/cache/dbtools/sql-migrations/2.3.1";
    writeFile(plugin / "SKILL.md", kSqlMigrations);
    // Records the plugin under "dbtools@community" with a user scope and points its installPath at
    // the folder written just above.
    writeFile(home / ".claude/plugins/installed_plugins.json",
              R"({"version": 2, "plugins": {"dbtools@community": [{"scope": "user", "installPath": ")" +
                  plugin.string() + R"("}]}})");
}

void provokeSkillError(AppModel& model) {
    // Needs the skills scan to have run first: it searches the records the model already holds,
    // not the files on disk.
    for (const SkillRecord& record : model.skills().skills()) {
        // Picks the record by host kind and folder name together, since code-review has a record
        // in each of four hosts.
        if (record.hostKind != SkillHostKind::cursor || record.directoryName != "code-review") continue;
        // Deletes the whole folder holding the skill file, so removeSkill afterwards finds nothing
        // to remove.
        fs::remove_all(fs::path(record.sourcePath).parent_path());
        // Passes a copy: `record` refers into the model's own list, and the copy stays valid
        // whatever removeSkill does to that list.
        model.skills().removeSkill(SkillRecord(record));
        // Stops after the first match, so exactly one removal is attempted.
        return;
    }
    // Reached when the scan found no such copy, for instance if the model was not scanned or the
    // home was written differently.
    throw std::runtime_error("the skills home has no Cursor copy of code-review");
}

}  // namespace tolva::shots
