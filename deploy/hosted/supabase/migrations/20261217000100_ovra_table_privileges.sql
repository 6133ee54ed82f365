-- The platform grants every API role all privileges on new tables. Row-level security answers
-- for reading and writing rows, but not for TRUNCATE, which empties a table whoever owns its rows,
-- nor for REFERENCES and TRIGGER; REST uses none of them. anon has no rows to reach at all.
do $$
declare
  t text;
begin
  foreach t in array array['users', 'connected_accounts', 'account_tokens', 'imap_connections',
                           'onboarding_responses', 'user_streaks', 'microsoft_connections',
                           'notion_connections', 'linear_connections', 'todoist_connections',
                           'ticktick_connections']
  loop
    execute format('revoke all on public.%I from anon', t);
    execute format('revoke truncate, references, trigger on public.%I from authenticated', t);
  end loop;
end;
$$;
