// The functions' settings: the secrets override the services' documented defaults.
import { assertEquals } from "./assert.ts";
import { loadAi, loadProject, loadProvider } from "../_shared/settings.ts";

Deno.test("secrets override the defaults, and a malformed one is refused", () => {
  const env: Record<string, string> = {
    OVRA_SERVER_LINEAR_CLIENT_ID: "from-secret",
    OVRA_SERVER_LINEAR_TOKEN_URL: "https://linear.example/token",
    SUPABASE_URL: "https://ref.example",
  };
  const read = (k: string) => env[k];
  const linear = loadProvider("linear", read);
  assertEquals(linear.clientId, "from-secret");
  assertEquals(linear.tokenUrl, "https://linear.example/token");
  assertEquals(linear.authorizeUrl, "https://linear.app/oauth/authorize");
  assertEquals(loadProvider("notion", read).clientId, "");
  assertEquals(loadProject(read).publicUrl, "https://ref.example");
  assertEquals(loadAi(read).dailyLimit, 200);

  const refused = (extra: Record<string, string>, load: (r: typeof read) => unknown) => {
    const bad = (k: string) => extra[k] ?? env[k];
    try {
      load(bad);
    } catch {
      return true;
    }
    return false;
  };
  assertEquals(
    refused({ OVRA_SERVER_NOTION_TOKEN_URL: "not a url" }, (r) => loadProvider("notion", r)),
    true,
  );
  assertEquals(refused({ OVRA_SERVER_AI_DAILY_LIMIT: "many" }, loadAi), true);
});
