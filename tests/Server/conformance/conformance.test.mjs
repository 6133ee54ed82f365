// The hosted back end's official JavaScript client against ovra-server, used exactly as its
// documentation shows: auth and its events, tables, realtime with the client's default protocol,
// and the AI proxy function. Run by ctest with OVRA_SERVER_EXECUTABLE set.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

const WAIT_MS = 5000;
const started = [];

function startServer(args = [], env = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'ovra-conformance-'));
  // Hashes at a test's strength: the default rounds take seconds each under the sanitizers.
  const child = spawn(process.env.OVRA_SERVER_EXECUTABLE,
    ['--port', '0', '--data-dir', dir, ...args],
    {
      env: { ...process.env, OVRA_SERVER_PASSWORD_ITERATIONS: '1000', ...env },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
  started.push({ child, dir });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('ovra-server did not start')), 30000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const url = /listening on (\S+)/.exec(out);
      const key = /anon key: (\S+)/.exec(out);
      if (url && key) {
        clearTimeout(timer);
        resolve({ url: url[1], anonKey: key[1] });
      }
    });
    child.on('exit', (code) => reject(new Error(`ovra-server exited with ${code}`)));
  });
}

function clientOf(server) {
  return createClient(server.url, server.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
  });
}

async function waitFor(condition, what) {
  const deadline = Date.now() + WAIT_MS;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

async function signedUp(server, email) {
  const client = clientOf(server);
  const { data, error } = await client.auth.signUp({ email, password: 'secret-pass' });
  assert.equal(error, null);
  return { client, user: data.user, session: data.session };
}

function account(userId, providerAccountId) {
  return { user_id: userId, provider: 'google', provider_account_id: providerAccountId,
    account_email: `${providerAccountId}@example.com`, is_enabled: true };
}

// A chat-completions endpoint on loopback that answers every request the same way.
const upstream = { requests: [] };
let server;
let aiServer;
let bareServer;

before(async () => {
  upstream.http = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      upstream.requests.push({ headers: req.headers, body: JSON.parse(body) });
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ choices: [{ message: { role: 'assistant', content: 'ok' } }] }));
    });
  });
  await new Promise((r) => upstream.http.listen(0, '127.0.0.1', r));
  const endpoint = `http://127.0.0.1:${upstream.http.address().port}/v1/chat/completions`;
  [server, aiServer, bareServer] = await Promise.all([
    startServer(),
    startServer(['--ai-endpoint', endpoint], { OVRA_SERVER_AI_KEY: 'sk-upstream' }),
    startServer(),
  ]);
});

after(() => {
  upstream.http?.close();
  for (const { child, dir } of started) {
    child.kill('SIGTERM');
    rmSync(dir, { recursive: true, force: true });
  }
});

describe('auth', () => {
  test('sign-up, sign-in, refresh and sign-out, with their events in order', async () => {
    const client = clientOf(server);
    const events = [];
    client.auth.onAuthStateChange((event) => events.push(event));
    const up = await client.auth.signUp({ email: 'ada@example.com', password: 'secret-pass' });
    assert.equal(up.error, null);
    assert.equal(up.data.user.email, 'ada@example.com');
    const first = up.data.session;

    const again = await client.auth.signUp({ email: 'ada@example.com', password: 'secret-pass' });
    assert.equal(again.error?.code, 'user_already_exists');
    const wrong = await client.auth.signInWithPassword(
      { email: 'ada@example.com', password: 'wrong-pass' });
    assert.equal(wrong.error?.code, 'invalid_credentials');
    assert.equal(wrong.error?.status, 400);

    const signIn = await client.auth.signInWithPassword(
      { email: 'ada@example.com', password: 'secret-pass' });
    assert.equal(signIn.error, null);
    const refreshed = await client.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.notEqual(refreshed.data.session.refresh_token, signIn.data.session.refresh_token);
    const me = await client.auth.getUser();
    assert.equal(me.data.user.id, up.data.user.id);

    const current = refreshed.data.session.access_token;
    assert.equal((await client.auth.signOut()).error, null);
    await waitFor(() => events.includes('SIGNED_OUT'), 'SIGNED_OUT');
    assert.deepEqual(events.filter((e) => e !== 'INITIAL_SESSION'),
      ['SIGNED_IN', 'SIGNED_IN', 'TOKEN_REFRESHED', 'SIGNED_OUT']);

    // A signed-out session's token no longer names a user: the client reads the server's
    // 403 session_not_found as a missing session.
    for (const token of [current, first.access_token]) {
      const after = await client.auth.getUser(token);
      assert.equal(after.data.user, null);
      assert.equal(after.error?.name, 'AuthSessionMissingError');
    }
  });
});

describe('tables', () => {
  test('insert, select with filters, order and limit, update, upsert and delete', async () => {
    const { client, user } = await signedUp(server, 'tables@example.com');
    const inserted = await client.from('connected_accounts')
      .insert([account(user.id, 'a-1'), account(user.id, 'a-2'), account(user.id, 'a-3')])
      .select();
    assert.equal(inserted.error, null);
    assert.equal(inserted.data.length, 3);

    const some = await client.from('connected_accounts').select('provider_account_id')
      .eq('user_id', user.id).neq('provider_account_id', 'a-2')
      .order('provider_account_id', { ascending: false }).limit(5);
    assert.equal(some.error, null);
    assert.deepEqual(some.data.map((r) => r.provider_account_id), ['a-3', 'a-1']);

    const updated = await client.from('connected_accounts').update({ status: 'error' })
      .eq('provider_account_id', 'a-1').select();
    assert.equal(updated.error, null);
    assert.equal(updated.data[0].status, 'error');

    const merged = await client.from('connected_accounts')
      .upsert({ ...account(user.id, 'a-1'), display_name: 'Work' },
        { onConflict: 'user_id,provider,provider_account_id' })
      .select();
    assert.equal(merged.error, null);
    assert.equal(merged.data[0].id, inserted.data[0].id);
    assert.equal(merged.data[0].display_name, 'Work');
    const ignored = await client.from('connected_accounts')
      .upsert(account(user.id, 'a-1'),
        { onConflict: 'user_id,provider,provider_account_id', ignoreDuplicates: true })
      .select();
    assert.equal(ignored.error, null);
    assert.deepEqual(ignored.data, []);

    const removed = await client.from('connected_accounts').delete()
      .eq('provider_account_id', 'a-3');
    assert.equal(removed.error, null);
    assert.equal(removed.status, 204);
    const left = await client.from('connected_accounts').select('id');
    assert.equal(left.data.length, 2);
  });

  test('single and maybeSingle', async () => {
    const { client, user } = await signedUp(server, 'single@example.com');
    const one = await client.from('connected_accounts').insert(account(user.id, 's-1'))
      .select().single();
    assert.equal(one.error, null);
    assert.equal(Array.isArray(one.data), false);
    assert.equal(one.data.provider_account_id, 's-1');

    const found = await client.from('connected_accounts').select('*')
      .eq('provider_account_id', 's-1').single();
    assert.equal(found.error, null);
    assert.equal(found.data.id, one.data.id);

    const none = await client.from('connected_accounts').select('*')
      .eq('provider_account_id', 'missing').single();
    assert.equal(none.data, null);
    assert.equal(none.error?.code, 'PGRST116');
    assert.equal(none.status, 406);

    await client.from('connected_accounts').insert(account(user.id, 's-2'));
    const many = await client.from('connected_accounts').select('*').single();
    assert.equal(many.error?.code, 'PGRST116');
    // A write asked for as one object that touches two rows changes nothing.
    const both = await client.from('connected_accounts').update({ status: 'error' })
      .eq('user_id', user.id).select().single();
    assert.equal(both.error?.code, 'PGRST116');
    const unchanged = await client.from('connected_accounts').select('status');
    assert.deepEqual(unchanged.data.map((r) => r.status), ['ok', 'ok']);

    const maybeNone = await client.from('connected_accounts').select('*')
      .eq('provider_account_id', 'missing').maybeSingle();
    assert.equal(maybeNone.error, null);
    assert.equal(maybeNone.data, null);
    const maybeOne = await client.from('connected_accounts').select('*')
      .eq('provider_account_id', 's-2').maybeSingle();
    assert.equal(maybeOne.error, null);
    assert.equal(maybeOne.data.provider_account_id, 's-2');
  });

  test('one user never sees or changes another user\'s rows', async () => {
    const ada = await signedUp(server, 'iso-ada@example.com');
    const bob = await signedUp(server, 'iso-bob@example.com');
    const adas = await ada.client.from('connected_accounts').insert(account(ada.user.id, 'i-1'))
      .select().single();
    assert.deepEqual((await bob.client.from('connected_accounts').select('*')).data, []);
    const theirs = await bob.client.from('connected_accounts')
      .insert(account(ada.user.id, 'i-2'));
    assert.equal(theirs.error?.code, '42501');
    await bob.client.from('connected_accounts').delete().eq('id', adas.data.id);
    assert.equal((await ada.client.from('connected_accounts').select('id')).data.length, 1);
  });
});

describe('realtime', () => {
  test('insert, update and delete of one\'s own rows arrive, others\' do not', async () => {
    const ada = await signedUp(server, 'rt-ada@example.com');
    const bob = await signedUp(server, 'rt-bob@example.com');
    assert.match(ada.client.realtime.endpointURL(), /vsn=2\.0\.0/);
    const changes = [];
    let status = '';
    const channel = ada.client.channel('accounts')
      .on('postgres_changes', { event: '*', schema: 'public', table: 'connected_accounts' },
        (change) => changes.push(change))
      .subscribe((s) => { status = s; });
    await waitFor(() => status === 'SUBSCRIBED', 'the subscription');

    await bob.client.from('connected_accounts').insert(account(bob.user.id, 'b-1'));
    const row = await ada.client.from('connected_accounts').insert(account(ada.user.id, 'r-1'))
      .select().single();
    await ada.client.from('connected_accounts').update({ status: 'error' }).eq('id', row.data.id);
    await ada.client.from('connected_accounts').delete().eq('id', row.data.id);
    await waitFor(() => changes.length >= 3, 'three changes');
    assert.deepEqual(changes.map((c) => c.eventType), ['INSERT', 'UPDATE', 'DELETE']);
    assert.equal(changes[0].new.provider_account_id, 'r-1');
    assert.equal(changes[1].new.status, 'error');
    assert.equal(changes[2].old.id, row.data.id);
    // Bob's insert, made first, never arrived.
    assert.ok(changes.every((c) => (c.new?.user_id ?? c.old?.user_id) === ada.user.id));
    await ada.client.removeChannel(channel);
    ada.client.realtime.disconnect();
  });
});

describe('functions', () => {
  const chat = { messages: [{ role: 'user', content: 'Say ok.' }], max_tokens: 5 };

  test('the AI proxy answers a signed-in caller', async () => {
    const { client } = await signedUp(aiServer, 'ai@example.com');
    const { data, error } = await client.functions.invoke('ai-proxy/chat', { body: chat });
    assert.equal(error, null);
    assert.equal(data.choices[0].message.content, 'ok');
    const relayed = upstream.requests.at(-1);
    assert.equal(relayed.headers.authorization, 'Bearer sk-upstream');
    assert.equal(relayed.body.max_tokens, 5);

    const anonymous = clientOf(aiServer);
    const refused = await anonymous.functions.invoke('ai-proxy/chat', { body: chat });
    assert.equal(refused.error?.context?.status, 401);
  });

  test('without an endpoint the AI proxy says it is not configured', async () => {
    const { client } = await signedUp(bareServer, 'bare@example.com');
    const { data, error } = await client.functions.invoke('ai-proxy/chat', { body: chat });
    assert.equal(data, null);
    assert.equal(error?.context?.status, 503);
    const body = await error.context.json();
    assert.match(body.error.message, /not configured/);
  });
});
